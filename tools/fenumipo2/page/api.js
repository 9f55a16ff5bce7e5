// The server's JSON interface. Every URL is relative to the page, whose path carries the
// access token, so every request carries it too.

export async function getJSON(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

export async function post(path, body = {}) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response.status === 204 ? null : response.json();
}

// An image of the server as an ImageBitmap (null for 204 No Content), with the response's headers.
export async function getBitmap(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  const bitmap = response.status === 204 ? null : await createImageBitmap(await response.blob());
  return { bitmap, headers: response.headers };
}

// Tells the server now and then that the page is open, and that it is gone when it goes:
// a question of the filter that nobody will answer is then answered Cancel or No.
export function keepAlive(seconds = 3) {
  setInterval(() => post('api/alive').catch(() => {}), seconds * 1000);
  addEventListener('pagehide', () => navigator.sendBeacon('api/gone', new Blob(['gone'], { type: 'text/plain' })));
}
