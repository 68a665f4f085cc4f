import { windowLabel } from "../ipc/bridge";

export function App({ version }: { version: string | null }) {
  return (
    <main className="vt-shell">
      <div className="vt-title">Vokta</div>
      <div className="vt-card" data-testid="version">
        {version === null ? "version unavailable" : `version ${version}`} · window {windowLabel()}
      </div>
    </main>
  );
}
