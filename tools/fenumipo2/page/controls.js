// The filter's track bars, check boxes and buttons, with the labels the filter registers and a
// short explanation beside each (English; the buttons' in Japanese too).

const BUTTON_WHAT = {
  40123: '最後の修正を1つ戻す undo the last correction (one record)',
  40121: '修正ファイルを読む load a correction file (.csv)',
  40122: '修正を保存 save the corrections (.csv)',
  40124: 'このフレームの塗り潰し点を消す clear the fill points of this frame',
  40125: '自動消滅の記録を消す clear the auto-extinction record',
  40128: '色抜きテーブルを消す(確認あり) erase the colour table (asks first)',
  40126: '色抜きテーブルを読む load a colour table (.mipo2)',
  40127: '色抜きテーブルを保存 save the colour table (.mipo2)',
};

function element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  e.append(...children);
  return e;
}

// setup: the server's description of the controls. send(group, index, value) and press(id)
// carry the user's changes to the filter.
export function buildControls(setup, send, press) {
  const tracks = document.getElementById('tracks');
  setup.tracks.forEach((t, i) => {
    const range = element('input', { type: 'range', min: t.min, max: t.max, step: 1, id: `track-${i}` });
    const number = element('input', { type: 'number', min: t.min, max: t.max, step: 1, id: `track-${i}-number` });
    range.addEventListener('input', () => {
      number.value = range.value;
      send('track', i, Number(range.value));
    });
    number.addEventListener('change', () => {
      const v = Math.max(t.min, Math.min(t.max, Math.round(Number(number.value))));
      if (Number.isFinite(v)) send('track', i, v);
    });
    tracks.append(
      element('div', { className: 'control', title: `--${t.option}, ${t.min} to ${t.max}, default ${t.default}` },
        element('label', { htmlFor: `track-${i}`, textContent: t.label }), range, number,
        element('span', { className: 'what', textContent: t.what })));
  });
  const checks = document.getElementById('checks');
  setup.checks.forEach((c, i) => {
    const box = element('input', { type: 'checkbox', id: `check-${i}` });
    box.addEventListener('change', () => send('check', i, box.checked ? 1 : 0));
    checks.append(element('div', { className: 'check', title: `--${c.option}` },
      element('label', {}, box, ' ', c.label), element('div', { className: 'what', textContent: c.what })));
  });
  const buttons = document.getElementById('buttons');
  for (const b of setup.buttons) {
    const button = element('button', { type: 'button', id: `button-${b.id}`, textContent: b.label });
    button.addEventListener('click', () => press(b.id));
    buttons.append(element('div', { className: 'button' }, button,
      element('span', { className: 'what', textContent: BUTTON_WHAT[b.id] ?? '' })));
  }
}

// Shows the values the filter holds (the keys 1 to 5 change track 6, a colour table tracks 8 to 11).
export function showControls(state) {
  state.track.forEach((v, i) => {
    const range = document.getElementById(`track-${i}`);
    const number = document.getElementById(`track-${i}-number`);
    if (document.activeElement !== range) range.value = v;
    if (document.activeElement !== number) number.value = v;
  });
  state.check.forEach((v, i) => { document.getElementById(`check-${i}`).checked = v !== 0; });
}
