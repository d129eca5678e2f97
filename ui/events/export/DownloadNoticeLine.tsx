import type { DownloadNotice } from "./download-report";

/** One line that says where a download was saved, or why not. */
export function DownloadNoticeLine({
  notice,
  className,
}: {
  notice: DownloadNotice;
  className: string;
}) {
  return (
    <p
      className={`${className} ${className}--${notice.tone}`}
      role={notice.tone === "failed" ? "alert" : "status"}
    >
      {notice.tone === "saved" ? "✅ " : notice.tone === "failed" ? "⚠️ " : ""}
      {notice.text}
    </p>
  );
}
