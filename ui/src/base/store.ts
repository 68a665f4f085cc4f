// A small observable value that React reads through useSyncExternalStore; every store of the web
// app is one of these, so a screen subscribes to each the same way (`useStore`).
import { useSyncExternalStore } from "react";

export class Store<S> {
  private readonly listeners = new Set<() => void>();
  constructor(protected state: S) {}

  readonly getState = (): S => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected update(change: Partial<S>): void {
    this.replace({ ...this.state, ...change });
  }

  protected replace(next: S): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}

// A store of shared choices that any screen may change (the connection, a flash run followed
// across screens), as opposed to a flow that changes only through its own steps.
export class SharedStore<S> extends Store<S> {
  constructor(private readonly initial: S) {
    super(initial);
  }

  set(change: Partial<S>): void {
    this.update(change);
  }

  reset(): void {
    this.replace(this.initial);
  }
}

// What a screen needs of a store: its value and a way to hear it change.
export type ReadableStore<S> = Pick<Store<S>, "getState" | "subscribe">;

export function useStore<S>(store: ReadableStore<S>): S {
  return useSyncExternalStore(store.subscribe, store.getState);
}
