// An on/off switch with its state's label beside the knob.
export function Switch({ on, label, testId, onToggle }: { on: boolean; label: string; testId: string; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      className={on ? "vt-switch vt-switch-on" : "vt-switch"}
      data-testid={testId}
      onClick={onToggle}
    >
      <span className="vt-switch-knob" aria-hidden="true" />
      <span>{label}</span>
    </button>
  );
}
