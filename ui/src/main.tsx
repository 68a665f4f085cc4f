import { createRoot } from "react-dom/client";
import "./styles.css";
import { App } from "./app/App";
import { boot } from "./app/boot";

async function start() {
  const { version } = await boot();
  const root = document.getElementById("root");
  if (root) {
    createRoot(root).render(<App version={version} />);
  }
  document.getElementById("vt-splash")?.classList.add("vt-hidden");
}

void start();
