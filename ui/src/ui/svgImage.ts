// A QR code comes as SVG text; it is shown as a picture, never put into the page as markup.
export function svgImageUrl(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
