import { describe, expect, it } from "vitest";
import { boot } from "./boot";

describe("boot", () => {
  it("reveals the window before it asks for the version", async () => {
    const order: string[] = [];
    const result = await boot({
      showCurrentWindow: async () => {
        order.push("show");
      },
      invoke: (async (command: string) => {
        order.push(command);
        return "0.10.3100";
      }) as never,
    });
    expect(order).toEqual(["show", "app_version"]);
    expect(result.version).toBe("0.10.3100");
  });

  it("goes on when the reveal or the version call fails", async () => {
    const result = await boot({
      showCurrentWindow: async () => {
        throw "Command plugin:window|show not allowed by ACL";
      },
      invoke: (async () => {
        throw "Command app_version not found";
      }) as never,
    });
    expect(result.version).toBeNull();
  });
});
