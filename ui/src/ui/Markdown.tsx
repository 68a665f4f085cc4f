// Markdown for the app's own texts. Raw HTML stays text and markdown-it refuses script links, so
// a document can never inject markup or script. Text from outside (cloud, phone, bridge, tools)
// is never rendered through here: it is shown as plain text.
import MarkdownIt from "markdown-it";

const renderer = new MarkdownIt({ html: false, linkify: false, typographer: false });

export function renderMarkdown(source: string): string {
  return renderer.render(source);
}

export function Markdown({ source, className }: { source: string; className?: string }) {
  return <div className={["vt-markdown", className ?? ""].join(" ").trim()} dangerouslySetInnerHTML={{ __html: renderMarkdown(source) }} />;
}
