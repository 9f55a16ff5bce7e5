// The filter's questions as dialogs of the page: its message boxes (OK, or Yes and No) and
// its file dialogs (a path, with the filter's default name filled in).

const dialog = () => document.getElementById('question');
const MAX_PATH_BYTES = 259;

const KIND_TITLES = {
  'open-file': 'ファイルを開く Open a file (the filter asks for a file name)',
  'save-file': 'ファイルに保存 Save to a file (the filter asks for a file name)',
};

// The filter speaks Japanese; what its messages say, in English.
const FILTER_MESSAGES = [
  [/^手動修正データ\(CSV\)ファイルが開けません\[(.*)\]$/s, (m) => `The correction file (CSV) cannot be opened: ${m[1]}`],
  [/^色抜きテーブルデータ\(mipo\)ファイル(?:ファイル)?が開けません\[(.*)\]$/s, (m) => `The colour-table file (.mipo2) cannot be opened: ${m[1]}`],
  [/^フォーマットが異なるバージョン/, () => 'The colour-table file is of another format version and cannot be read.'],
  [/^色抜きテーブルのデータを初期化するの。$/, () => 'Erase the colour table?'],
];

export function englishOf(text) {
  for (const [pattern, say] of FILTER_MESSAGES) {
    const m = pattern.exec(text);
    if (m) return say(m);
  }
  return '';
}

// Whether path names a file (not a folder) that a save would replace.
async function replaces(path) {
  try {
    const response = await fetch(`api/exists?path=${encodeURIComponent(path)}`, { cache: 'no-store' });
    const answer = await response.json();
    return answer.exists && !answer.folder;
  } catch {
    return false;
  }
}

// Shows the question and resolves with { answer, path } once the user has answered.
export function ask(question) {
  const d = dialog();
  const isFile = question.kind !== 'message';
  document.getElementById('question-caption').textContent = isFile ? KIND_TITLES[question.kind] : question.caption;
  const english = isFile ? '' : englishOf(question.text);
  document.getElementById('question-text').textContent = isFile ? '' : question.text;
  document.getElementById('question-english').textContent = english;
  document.getElementById('question-english').hidden = english === '';
  const pathLabel = document.getElementById('question-path-label');
  const pathInput = document.getElementById('question-path');
  pathLabel.hidden = !isFile;
  pathInput.value = isFile ? question.default_name : '';
  const filter = document.getElementById('question-filter');
  filter.hidden = !isFile || !question.filter;
  filter.textContent = question.filter ? `file types: ${question.filter.split('|').join('  ')}` : '';

  const answers = isFile ? ['ok', 'cancel'] : question.yes_no ? ['yes', 'no'] : ['ok'];
  const labels = { ok: 'OK', cancel: 'キャンセル Cancel', yes: 'はい Yes', no: 'いいえ No', replace: '上書き Replace', back: '戻る Back' };
  const menu = document.getElementById('question-answers');
  const showAnswers = (list, finish) => {
    menu.replaceChildren();
    for (const answer of list) {
      const button = document.createElement('button');
      button.type = 'button';
      button.value = answer;
      button.textContent = labels[answer];
      button.addEventListener('click', () => finish(answer));
      menu.append(button);
    }
  };
  return new Promise((resolve) => {
    let confirming = false;
    const finish = async (answer) => {
      if (answer === 'back') {
        confirming = false;
        filter.hidden = !question.filter;
        filter.textContent = question.filter ? `file types: ${question.filter.split('|').join('  ')}` : '';
        showAnswers(answers, finish);
        pathInput.focus();
        return;
      }
      // The host's file dialogs take names of up to 259 bytes.
      if (answer === 'ok' && isFile && new TextEncoder().encode(pathInput.value).length > MAX_PATH_BYTES) {
        filter.hidden = false;
        filter.textContent = `The name is longer than the ${MAX_PATH_BYTES} bytes the filter takes; choose a shorter one. / 名前が長すぎます。`;
        return;
      }
      // A save over a file that is there asks first, as the system's save dialogs do.
      d.dataset.busy = 'checking';
      const replacing = answer === 'ok' && question.kind === 'save-file' && !confirming && await replaces(pathInput.value);
      delete d.dataset.busy;
      if (replacing) {
        confirming = true;
        filter.hidden = false;
        filter.textContent = `${pathInput.value} は既にあります。上書きしますか? It exists already: replace it?`;
        showAnswers(['replace', 'back'], finish);
        menu.firstChild.focus();
        return;
      }
      if (answer === 'replace') answer = 'ok';
      d.close();
      resolve({ answer, path: answer === 'ok' && isFile ? pathInput.value : '' });
    };
    showAnswers(answers, finish);
    // Escape answers with what changes nothing.
    d.oncancel = (event) => {
      event.preventDefault();
      finish(answers[answers.length - 1]);
    };
    pathInput.onkeydown = (event) => {
      if (event.key === 'Enter' && !confirming) {
        event.preventDefault();
        finish('ok');
      }
    };
    d.showModal();
    (isFile ? pathInput : menu.firstChild).focus();
  });
}
