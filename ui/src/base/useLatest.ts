// The value of the latest render, for an effect that runs once for a reason of its own and must
// not start again only because the parent made a callback anew.
import { useLayoutEffect, useRef } from "react";

export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
