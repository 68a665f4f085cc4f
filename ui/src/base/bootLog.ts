// Start-up timing lines on the web view's console: total and delta since the previous line.
const started = performance.now();
let previous = started;

export function bootLog(label: string, data?: unknown): void {
  const now = performance.now();
  const line = `[boot +${(now - started).toFixed(1)}ms Δ +${(now - previous).toFixed(1)}ms] ${label}`;
  previous = now;
  if (data === undefined) console.info(line);
  else console.info(line, data);
}

export async function bootStep<T>(name: string, action: () => Promise<T> | T): Promise<T> {
  bootLog(`${name}:start`);
  try {
    const result = await action();
    bootLog(`${name}:done`);
    return result;
  } catch (err) {
    bootLog(`${name}:error`, { err: String(err) });
    throw err;
  }
}
