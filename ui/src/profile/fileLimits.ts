// The bounds a profile file is held to before the web app reads or parses it: the desktop
// program's cap on a profile file, and its JSON reader's nesting limit. A file past either is
// refused up front, so that neither the file's size nor its depth decides how much memory or
// stack the page spends on it.

export const kMaxProfileBytes = 8 * 1024 * 1024;
export const kMaxProfileNesting = 128;

export type FileLimit = "tooLarge" | "tooDeep";

// Judged from the size the file system gives, before the text is read.
export function sizeLimit(size: number): FileLimit | null {
  return size > kMaxProfileBytes ? "tooLarge" : null;
}

// One pass over the text counting open arrays and objects outside strings, without parsing it:
// the parser that follows meets nothing deeper than the native reader would take.
export function nestingLimit(text: string): FileLimit | null {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      // the character after a backslash is never a closing quote
      if (c === 0x5c) i += 1;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      depth += 1;
      if (depth > kMaxProfileNesting) return "tooDeep";
    } else if ((c === 0x5d || c === 0x7d) && depth > 0) {
      depth -= 1;
    }
  }
  return null;
}
