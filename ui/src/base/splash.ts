// The boot splash of index.html: faded out once, then removed after its fade.
let hidden = false;

export const kSplashRemoveDelayMs = 360;

export function hideSplash(): void {
  if (hidden) return;
  hidden = true;
  const splash = document.getElementById("vt-splash");
  if (!splash) return;
  splash.classList.add("vt-splash-hide");
  setTimeout(() => splash.remove(), kSplashRemoveDelayMs);
}

export function resetSplashForTesting(): void {
  hidden = false;
}
