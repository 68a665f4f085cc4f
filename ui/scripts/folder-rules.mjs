// The folder rules of ui/src: the single-import rules of .dependency-cruiser.cjs, and over whole
// folders (test code left out) no cycle, hence no two folders importing each other, and every
// arrow pointing down the order below. Prints the folder graph's figures; exits 1 on a broken rule.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

// Lowest first: a folder may import the folders before it, never one after it. A new folder is
// placed here before it is used.
const kOrder = [
  "assets",
  "ipc",
  "ui",
  "base",
  "i18n",
  "profile",
  "providers",
  "cloud",
  "runtime",
  "account",
  "lan",
  "bridge",
  "usb",
  "inbox",
  "library",
  "guide",
  "mapping",
  "play",
  "editor",
  "iosCheck",
  "cursorLink",
  "diagnostics",
  "probe",
  "frame",
  "app",
];

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const depcruise = path.join(ui, "node_modules", ".bin", "depcruise");
let raw;
try {
  raw = execFileSync(depcruise, ["src", "--config", ".dependency-cruiser.cjs", "--output-type", "json"], {
    cwd: ui,
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  });
} catch (error) {
  // depcruise exits non-zero when a rule is broken; its report is still on stdout
  if (typeof error.stdout !== "string" || error.stdout === "") throw error;
  raw = error.stdout;
}
const result = JSON.parse(raw);

const problems = [];
for (const v of result.summary.violations) problems.push(`${v.rule.name}: ${v.from} -> ${v.to}`);

const folderOf = (p) => /^src\/([^/]+)\//.exec(p)?.[1] ?? null;
const isTest = (p) => /\.test\.tsx?$/.test(p) || /(^|\/)testing\//.test(p);
const arrows = new Map();
const folders = new Set();
for (const m of result.modules) {
  if (isTest(m.source)) continue;
  const from = folderOf(m.source);
  if (!from) continue;
  folders.add(from);
  for (const d of m.dependencies) {
    const to = folderOf(d.resolved);
    if (!to || to === from || isTest(d.resolved)) continue;
    const key = `${from} -> ${to}`;
    if (!arrows.has(key)) arrows.set(key, []);
    arrows.get(key).push(`${m.source} -> ${d.resolved}`);
  }
}
for (const f of folders) if (!kOrder.includes(f)) problems.push(`unplaced folder: src/${f}/ (place it in kOrder)`);

const up = [...arrows.keys()].filter((key) => {
  const [from, to] = key.split(" -> ");
  return kOrder.indexOf(to) > kOrder.indexOf(from);
});
for (const key of up) problems.push(`arrow up the order: ${key} (${arrows.get(key)[0]})`);

const mutual = [...arrows.keys()].filter((key) => {
  const [from, to] = key.split(" -> ");
  return from < to && arrows.has(`${to} -> ${from}`);
});
for (const key of mutual) problems.push(`folders importing each other: ${key.replace(" -> ", " <-> ")}`);

// Strongly connected groups of folders (Tarjan): any group of more than one is a cycle.
const next = new Map();
for (const key of arrows.keys()) {
  const [from, to] = key.split(" -> ");
  if (!next.has(from)) next.set(from, []);
  next.get(from).push(to);
}
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const cycles = [];
let counter = 0;
const visit = (v) => {
  index.set(v, counter);
  low.set(v, counter++);
  stack.push(v);
  onStack.add(v);
  for (const w of next.get(v) ?? []) {
    if (!index.has(w)) {
      visit(w);
      low.set(v, Math.min(low.get(v), low.get(w)));
    } else if (onStack.has(w)) {
      low.set(v, Math.min(low.get(v), index.get(w)));
    }
  }
  if (low.get(v) === index.get(v)) {
    const group = [];
    let w;
    do {
      w = stack.pop();
      onStack.delete(w);
      group.push(w);
    } while (w !== v);
    if (group.length > 1) cycles.push(group);
  }
};
for (const f of folders) if (!index.has(f)) visit(f);
for (const group of cycles) problems.push(`folder cycle: ${group.join(" ")}`);

console.log(
  `folder rules: ${folders.size} folders, ${arrows.size} arrows, ${up.length} up the order, ` +
    `${mutual.length} pairs importing each other, ${cycles.length} cycles, ${result.summary.violations.length} import rules broken`,
);
for (const problem of problems) console.log(`  ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
