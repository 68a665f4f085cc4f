// The end-to-end flows' waits. Each one has a deadline far beyond a loaded machine's slowest
// answer, and past it fails with a sentence that names what did not arrive.
export const kDeadlineMs = 20000;

const seconds = (ms) => `${ms / 1000} s`;

// Polls `check` in real time (never on a page's own clock) until it answers something truthy,
// and answers that.
export async function until(what, check, ms = kDeadlineMs) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${seconds(ms)} waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// What `promise` settles to, or a failure naming `what` once the deadline has passed.
export async function settles(what, promise, ms = kDeadlineMs) {
  let timer;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`timed out after ${seconds(ms)} waiting for ${what}`)), ms);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// How often the page's app has called `command` on the bridge double so far.
export const callCount = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).length, command);

// Waits until the app has called `command` at least `count` times; `what` names the call awaited.
export async function waitForCalls(page, command, count, what = `call ${count} of ${command}`) {
  let seen = 0;
  try {
    await until(what, async () => (seen = await callCount(page, command)) >= count);
  } catch (error) {
    throw new Error(`${error.message} (the app called ${command} ${seen} times)`, { cause: error });
  }
}
