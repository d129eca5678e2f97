// Prints a document through a frame laid over the whole window, so the print dialog
// shows the report and not the screen behind it.

export const PRINT_DELAY_MS = 600;
export const REMOVE_DELAY_MS = 1000;

/**
 * Writes the document into a new frame, prints it 600 ms later (time for the fonts and
 * the picture) and removes the frame 1,000 ms after the print call returns.
 * `onWritten` runs as soon as the document is in the frame.
 */
export function printInFrame(
  html: string,
  onWritten: () => void = () => {},
  doc: Document = document,
): void {
  const frame = doc.createElement("iframe");
  frame.setAttribute("title", "Anwesenheitsprotokoll");
  frame.dataset.testid = "print-frame";
  Object.assign(frame.style, {
    position: "fixed",
    top: "0",
    left: "0",
    width: "100%",
    height: "100%",
    border: "0",
    zIndex: "2147483647",
    background: "#fff",
  });
  doc.body.appendChild(frame);

  const frameDoc = frame.contentDocument;
  const frameWindow = frame.contentWindow;
  if (!frameDoc || !frameWindow) {
    frame.remove();
    onWritten();
    return;
  }
  frameDoc.open();
  frameDoc.write(html);
  frameDoc.close();
  onWritten();

  setTimeout(() => {
    try {
      frameWindow.focus();
      frameWindow.print();
    } finally {
      setTimeout(() => frame.remove(), REMOVE_DELAY_MS);
    }
  }, PRINT_DELAY_MS);
}
