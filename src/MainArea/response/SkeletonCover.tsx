// The cover held over a heavy body until its viewer is really showing. Its sweep runs on a
// compositor layer, so it keeps moving while the page's thread is blocked by the mount.
import { useT } from "../../i18n/react";

export const SKELETON_WIDTHS = [72, 54, 88, 41, 66, 30];

export function SkeletonRows() {
  return (
    <div className="mv-skeleton" aria-hidden="true">
      {SKELETON_WIDTHS.map((w, i) => (
        <div key={i} className="mv-skeleton-bar" style={{ width: `${w}%`, ["--mv-sk-delay" as string]: `${i * 0.09}s` }} />
      ))}
    </div>
  );
}

export function SkeletonCover({ size }: { size: string | null }) {
  const t = useT();
  return (
    <div className="mv-resp-cover" data-testid="response-cover">
      <div className="mv-resp-pending-head">
        <span className="mv-spinner" aria-hidden="true" />
        <span role="status" aria-live="polite">
          {t("response.status.rendering", { size: size ?? t("response.status.theResponse") })}
        </span>
      </div>
      <SkeletonRows />
    </div>
  );
}
