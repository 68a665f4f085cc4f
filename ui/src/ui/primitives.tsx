// The small building blocks shared by all screens.
import type { ButtonHTMLAttributes, ReactNode } from "react";

export type ButtonKind = "plain" | "primary" | "danger";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  kind?: ButtonKind;
  active?: boolean;
}

export function Button({ kind = "plain", active = false, className, type = "button", ...rest }: ButtonProps) {
  const classes = ["vt-button", `vt-button-${kind}`, active ? "vt-active" : "", className ?? ""].filter(Boolean);
  return <button type={type} className={classes.join(" ")} {...rest} />;
}

export function IconButton({ className, type = "button", ...rest }: ButtonHTMLAttributes<HTMLButtonElement>) {
  return <button type={type} className={["vt-icon-button", className ?? ""].join(" ").trim()} {...rest} />;
}

export function StatusDot({ color, glow = false, size = 8 }: { color: string; glow?: boolean; size?: number }) {
  return (
    <span
      className={glow ? "vt-dot vt-dot-glow" : "vt-dot"}
      data-color={color}
      style={{ width: size, height: size, background: `var(${color})`, color: `var(${color})` }}
    />
  );
}

export function Divider() {
  return <div className="vt-divider" role="separator" />;
}

export function SmallLabel({ children }: { children: ReactNode }) {
  return <div className="vt-small-label">{children}</div>;
}

export function Skeleton({ width = "100%", height = 12 }: { width?: number | string; height?: number | string }) {
  return <div className="vt-skeleton" style={{ width, height }} aria-hidden="true" />;
}
