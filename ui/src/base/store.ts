// A small observable value that React reads through useSyncExternalStore; every store of the web
// app is one of these, so a screen subscribes to each the same way.
export class Store<S> {
  private readonly listeners = new Set<() => void>();
  constructor(protected state: S) {}

  readonly getState = (): S => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected update(change: Partial<S>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}
