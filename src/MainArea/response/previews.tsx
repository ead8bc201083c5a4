// The picture, web page and PDF views of a response. Each reports ready when it has loaded,
// when it failed, or at once when it has nothing to load.
import { useEffect, useMemo, useRef, useState } from "react";
import { formatNumber } from "../../i18n/format";
import { useT } from "../../i18n/react";
import { approxSize, bodyBytes } from "../responseFormat";
import type { ResponseState } from "../sendRun";
import { ZOOM_MAX, ZOOM_MIN, buildImageSrc, createPdfBlobUrl, htmlPreviewDocument, zoomIn, zoomOut, type Zoom } from "./responsePreview";

interface PreviewProps {
  responseState: ResponseState;
  onReady?: () => void;
}

function PreviewFailure({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="mv-preview-failed" data-testid="preview-failed">
      <strong>{title}</strong>
      <span>{hint}</span>
    </div>
  );
}

export function ImagePreview({ responseState, onReady }: PreviewProps) {
  const t = useT();
  const src = useMemo(() => buildImageSrc(responseState), [responseState.data, responseState.contentType, responseState.bodyEncoding]); // eslint-disable-line react-hooks/exhaustive-deps
  const [zoom, setZoom] = useState<Zoom>("fit");
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    setFailed(false);
    setNatural(null);
    if (!src) onReady?.();
  }, [src]); // eslint-disable-line react-hooks/exhaustive-deps
  const media = String(responseState.contentType ?? "").toLowerCase().split(";")[0].trim();
  const tag = media ? media.replace(/^image\//, "").toUpperCase() : "IMAGE";
  const bytes = bodyBytes(responseState.data ?? "", responseState.bodyEncoding);
  const fit = zoom === "fit";
  return (
    <div className="mv-preview mv-image-preview" data-testid="preview-image">
      <div className="mv-preview-bar">
        <span className="mv-preview-tag">{tag}</span>
        {natural ? (
          <span className="mv-preview-meta" data-testid="image-size">
            {formatNumber(natural.w)} × {formatNumber(natural.h)} px
          </span>
        ) : null}
        {bytes > 0 ? <span className="mv-preview-meta" data-testid="image-bytes">{approxSize(bytes)}</span> : null}
        <span className="mv-preview-gap" />
        <button type="button" className="mv-zoom-btn" aria-label={t("response.preview.zoomOut")} title={t("response.preview.zoomOut")} disabled={zoom === ZOOM_MIN} onClick={() => setZoom(zoomOut(zoom))} data-testid="zoom-out">
          −
        </button>
        <button type="button" className="mv-zoom-level" aria-label={t("response.preview.resetZoom")} title={t("response.preview.resetZoomTitle")} onClick={() => setZoom(1)} data-testid="zoom-level">
          {fit ? t("response.preview.fit") : `${Math.round((zoom as number) * 100)}%`}
        </button>
        <button type="button" className="mv-zoom-btn" aria-label={t("response.preview.zoomIn")} title={t("response.preview.zoomIn")} disabled={zoom === ZOOM_MAX} onClick={() => setZoom(zoomIn(zoom))} data-testid="zoom-in">
          +
        </button>
        <button type="button" className={fit ? "mv-zoom-fit mv-active" : "mv-zoom-fit"} title={t("response.preview.fitTitle")} onClick={() => setZoom("fit")} data-testid="zoom-fit">
          {t("response.preview.fit")}
        </button>
      </div>
      {!src || failed ? (
        <PreviewFailure title={t("response.preview.imageFailed")} hint={t("response.preview.imageFallback")} />
      ) : (
        <div className={fit ? "mv-image-stage mv-fit" : "mv-image-stage"}>
          <img
            src={src}
            alt={t("response.preview.imageAlt")}
            draggable={false}
            style={fit ? undefined : { width: natural ? natural.w * (zoom as number) : undefined }}
            onLoad={(e) => {
              const img = e.currentTarget;
              setNatural({ w: img.naturalWidth, h: img.naturalHeight });
              // WebKit sizes an SVG in layout by its box, so its own size is read from an image outside the page.
              const probe = new Image();
              probe.onload = () => {
                if (probe.naturalWidth > 0 && probe.naturalHeight > 0) setNatural({ w: probe.naturalWidth, h: probe.naturalHeight });
              };
              probe.src = img.currentSrc || img.src;
              setFailed(false);
              onReady?.();
            }}
            onError={() => {
              setFailed(true);
              onReady?.();
            }}
          />
        </div>
      )}
    </div>
  );
}

export function HtmlPreview({ responseState, onReady }: PreviewProps) {
  const t = useT();
  const page = useMemo(() => htmlPreviewDocument(responseState.data ?? ""), [responseState.data]);
  useEffect(() => {
    onReady?.();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <div className="mv-preview mv-html-preview" data-testid="preview-html">
      <div className="mv-preview-notice">{t("response.preview.htmlSandboxed")}</div>
      {/* An empty sandbox: no scripts, forms, pop-ups or same-origin access. White with a
          light colour scheme, or the root's dark scheme shows through the frame. */}
      <iframe
        className="mv-html-frame"
        title={t("response.preview.htmlTitle")}
        sandbox=""
        srcDoc={page}
        onLoad={() => onReady?.()}
      />
    </div>
  );
}

export function PdfPreview({ responseState, onReady }: PreviewProps) {
  const t = useT();
  const [url, setUrl] = useState<string | null>(null);
  const [none, setNone] = useState(false);
  const current = useRef<{ revoke(): void } | null>(null);
  useEffect(() => {
    const made = createPdfBlobUrl(responseState);
    current.current?.revoke();
    current.current = made;
    setUrl(made?.url ?? null);
    setNone(!made);
    // The frame's load event is not to be relied on for a PDF in this webview: ready once
    // the frame is given its document.
    onReady?.();
  }, [responseState.data, responseState.bodyEncoding]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => () => current.current?.revoke(), []);
  return (
    <div className="mv-preview mv-pdf-preview" data-testid="preview-pdf">
      {none ? (
        <PreviewFailure title={t("response.preview.pdfFailed")} hint={t("response.preview.pdfFallback")} />
      ) : url ? (
        <iframe className="mv-pdf-frame" title={t("response.preview.pdfTitle")} src={url} />
      ) : null}
    </div>
  );
}
