import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderMarkdown } from "./Markdown";
import { Modal } from "./Modal";

describe("modal", () => {
  it("closes on Escape, on the backdrop and on its close button, not on a press inside", () => {
    const onClose = vi.fn();
    render(
      <Modal open title="Title" onClose={onClose}>
        <p>inside</p>
      </Modal>,
    );
    fireEvent.mouseDown(screen.getByText("inside"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(screen.getByTestId("modal-backdrop"));
    fireEvent.click(screen.getByText("✕"));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("renders nothing while closed", () => {
    render(<Modal open={false} title="Title" onClose={() => {}} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("markdown", () => {
  it("keeps raw HTML as text and refuses script links", () => {
    const html = renderMarkdown('**bold** <img src=x onerror="alert(1)"> [x](javascript:alert(1))');
    expect(html).toContain("<strong>bold</strong>");
    expect(html).toContain("&lt;img");
    expect(html).not.toContain("<img");
    expect(html).not.toContain('href="javascript:');
  });
});
