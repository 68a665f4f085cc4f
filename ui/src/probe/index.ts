// What the other folders use of probe/; everything else here is its own.
export { ProbePage } from "./ProbePage";
