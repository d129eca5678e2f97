/** Hands a file to the web view as a download under the given name. */
export function downloadFile(
  fileName: string,
  content: string,
  mediaType: string,
  doc: Document = document,
): void {
  const url = URL.createObjectURL(new Blob([content], { type: mediaType }));
  const link = doc.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  doc.body.appendChild(link);
  link.click();
  link.remove();
  // The web view reads the blob after the click returns; let it finish first.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
