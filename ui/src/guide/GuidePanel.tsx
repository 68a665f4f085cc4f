export function GuidePanel() {
  return null;
}
