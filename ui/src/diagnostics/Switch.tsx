// An on/off switch with its state's label beside the knob.
export function Switch({ on, label, testId, accessKey, onToggle }: { on: boolean; label: string; testId: string; accessKey?: string; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      className={on ? "vt-switch vt-switch-on" : "vt-switch"}
      data-testid={testId}
      accessKey={accessKey}
      onClick={onToggle}
    >
      <span className="vt-switch-knob" aria-hidden="true" />
      <span>{label}</span>
    </button>
  );
}
