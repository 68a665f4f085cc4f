// Sizes in B, KB, MB or GB (powers of 1024), in the interface language's number format: one
// decimal, none for bytes and for values of 100 and more.
export type SizeUnit = "bytes" | "kb" | "mb" | "gb";
const units: SizeUnit[] = ["bytes", "kb", "mb", "gb"];

export function sizeParts(bytes: number, locale: string): { number: string; unit: SizeUnit } {
  if (!(bytes > 0)) return { number: (0).toLocaleString(locale), unit: "bytes" };
  let index = 0;
  while (index < units.length - 1 && bytes >= 1024 ** (index + 1)) index++;
  const value = bytes / 1024 ** index;
  const digits = index === 0 || value >= 100 ? 0 : 1;
  const number = value.toLocaleString(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits });
  return { number, unit: units[index] };
}

export function formatSize(bytes: number, locale: string, unitText: (unit: SizeUnit) => string): string {
  const { number, unit } = sizeParts(bytes, locale);
  return `${number} ${unitText(unit)}`;
}
