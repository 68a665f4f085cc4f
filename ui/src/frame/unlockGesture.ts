// The hidden gesture that unlocks the Diagnostics view: five clicks within two seconds.
export const kUnlockClicks = 5;
export const kUnlockWindowMs = 2000;

export class UnlockGesture {
  private clicks: number[] = [];

  // Records a click at `now` (ms) and answers whether it completes the gesture.
  click(now: number): boolean {
    this.clicks = this.clicks.filter((at) => now - at <= kUnlockWindowMs);
    this.clicks.push(now);
    if (this.clicks.length < kUnlockClicks) return false;
    this.clicks = [];
    return true;
  }
}
