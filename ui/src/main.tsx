import { createRoot } from "react-dom/client";
import "./styles.css";
import { boot } from "./app/boot";
import { Root } from "./app/Root";
import { windowLabel } from "./ipc/bridge";

async function start() {
  await boot();
  const root = document.getElementById("root");
  if (root) {
    createRoot(root).render(<Root label={windowLabel()} />);
  }
}

void start();
