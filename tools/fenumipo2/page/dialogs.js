// The filter's questions as dialogs of the page: its message boxes (OK, or Yes and No) and
// its file dialogs (a path, with the filter's default name filled in).

const dialog = () => document.getElementById('question');
const MAX_PATH_BYTES = 259;

const KIND_TITLES = {
  'open-file': 'Open a file (the filter asks for a file name)',
  'save-file': 'Save to a file (the filter asks for a file name)',
};

// Shows the question and resolves with { answer, path } once the user has answered.
export function ask(question) {
  const d = dialog();
  const isFile = question.kind !== 'message';
  document.getElementById('question-caption').textContent = isFile ? KIND_TITLES[question.kind] : question.caption;
  document.getElementById('question-text').textContent = isFile ? '' : question.text;
  const pathLabel = document.getElementById('question-path-label');
  const pathInput = document.getElementById('question-path');
  pathLabel.hidden = !isFile;
  pathInput.value = isFile ? question.default_name : '';
  const filter = document.getElementById('question-filter');
  filter.hidden = !isFile || !question.filter;
  filter.textContent = question.filter ? `file types: ${question.filter.split('|').join('  ')}` : '';

  const answers = isFile ? ['ok', 'cancel'] : question.yes_no ? ['yes', 'no'] : ['ok'];
  const labels = { ok: 'OK', cancel: 'Cancel', yes: 'Yes', no: 'No' };
  const menu = document.getElementById('question-answers');
  menu.replaceChildren();
  return new Promise((resolve) => {
    const finish = (answer) => {
      // The host's file dialogs take names of up to 259 bytes.
      if (answer === 'ok' && isFile && new TextEncoder().encode(pathInput.value).length > MAX_PATH_BYTES) {
        filter.hidden = false;
        filter.textContent = `The name is longer than the ${MAX_PATH_BYTES} bytes the filter takes; choose a shorter one.`;
        return;
      }
      d.close();
      resolve({ answer, path: answer === 'ok' && isFile ? pathInput.value : '' });
    };
    for (const answer of answers) {
      const button = document.createElement('button');
      button.type = 'button';
      button.value = answer;
      button.textContent = labels[answer];
      button.addEventListener('click', () => finish(answer));
      menu.append(button);
    }
    // Escape answers with what changes nothing.
    d.oncancel = (event) => {
      event.preventDefault();
      finish(answers[answers.length - 1]);
    };
    pathInput.onkeydown = (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        finish('ok');
      }
    };
    d.showModal();
    (isFile ? pathInput : menu.firstChild).focus();
  });
}
