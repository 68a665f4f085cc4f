// Release notes from the cloud, as Markdown: raw HTML stays text, pictures are not fetched, and
// a link opens in the system browser only for http, https and mailto addresses.
import MarkdownIt from "markdown-it";
import type { MouseEvent } from "react";
import { openUrl } from "../ipc/opener";

const renderer = new MarkdownIt({ html: false, linkify: false, typographer: false }).disable("image");
const kOpenable = new Set(["http:", "https:", "mailto:"]);

export function openableLink(href: string | null): string | null {
  if (!href) return null;
  try {
    return kOpenable.has(new URL(href).protocol) ? href : null;
  } catch {
    return null;
  }
}

export function renderReleaseNotes(source: string): string {
  return renderer.render(source);
}

export function ReleaseNotes({ source }: { source: string }) {
  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const anchor = (e.target as Element).closest("a");
    if (!anchor) return;
    e.preventDefault();
    const href = openableLink(anchor.getAttribute("href"));
    if (href) openUrl(href).catch(() => {});
  };
  return (
    <div
      className="vt-markdown vt-release-notes"
      data-testid="release-notes"
      onClick={onClick}
      dangerouslySetInnerHTML={{ __html: renderReleaseNotes(source) }}
    />
  );
}
