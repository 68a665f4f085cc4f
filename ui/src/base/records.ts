// A JSON object as the native side or a stored choice gives it: not null, not an array.
export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}
