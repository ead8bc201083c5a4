// Transfer errors: a stable code and a message already phrased for the person, in the
// language in force when the error is made.
import { formatNumber } from "../i18n/format";
import { t } from "../i18n/t";
import "./texts";

export const TransferErrorCode = {
  INVALID_JSON: "invalid_json",
  UNRECOGNIZED: "unrecognized",
  MALFORMED: "malformed",
  TOO_LARGE: "too_large",
  UNSUPPORTED_SCOPE: "unsupported_scope",
  INVALID_TARGET: "invalid_target",
  EMPTY: "empty",
  IO: "io",
} as const;

export type TransferErrorCodeValue = (typeof TransferErrorCode)[keyof typeof TransferErrorCode];

/** How a message was made, so that it can be made again in another language (a worker's answer). */
export interface TransferErrorDetails {
  key?: string;
  vars?: Record<string, unknown>;
  [extra: string]: unknown;
}

export class TransferError extends Error {
  readonly code: TransferErrorCodeValue;
  readonly details?: TransferErrorDetails;
  constructor(code: TransferErrorCodeValue, message: string, details?: TransferErrorDetails) {
    super(message);
    this.name = "TransferError";
    this.code = code;
    this.details = details;
  }
}

export function isTransferError(err: unknown): err is TransferError {
  return err instanceof TransferError;
}

function fromKey(code: TransferErrorCodeValue, key: string, vars?: Record<string, unknown>): TransferError {
  return new TransferError(code, t(key, vars), { key, vars });
}

export function invalidJsonError(reason?: string | null): TransferError {
  return reason
    ? fromKey(TransferErrorCode.INVALID_JSON, "transfer.errors.invalidJsonReason", { reason })
    : fromKey(TransferErrorCode.INVALID_JSON, "transfer.errors.invalidJson");
}

export function invalidYamlError(reason: string): TransferError {
  return fromKey(TransferErrorCode.MALFORMED, "transfer.errors.invalidYamlReason", { reason });
}

export function unrecognizedError(): TransferError {
  return fromKey(TransferErrorCode.UNRECOGNIZED, "transfer.errors.unrecognized");
}

export function emptyError(): TransferError {
  return fromKey(TransferErrorCode.EMPTY, "transfer.errors.empty");
}

export function malformedError(message: string): TransferError {
  return new TransferError(TransferErrorCode.MALFORMED, message);
}

export function unsupportedScopeError(format: string, scope: string): TransferError {
  const known = ["workspace", "project", "folder", "request"].includes(scope) ? scope : "project";
  return fromKey(TransferErrorCode.UNSUPPORTED_SCOPE, `transfer.errors.unsupportedScope.${known}`, { format });
}

export function invalidTargetError(message: string): TransferError {
  return new TransferError(TransferErrorCode.INVALID_TARGET, message);
}

export function tooLargeTextError(limitMb: number): TransferError {
  return new TransferError(TransferErrorCode.TOO_LARGE, `That file is too large to import (limit ${limitMb} MB).`);
}

export function tooManyItemsError(limit: number): TransferError {
  return new TransferError(
    TransferErrorCode.TOO_LARGE,
    `That file has more than ${formatNumber(limit)} items — too large to import.`,
  );
}

export function tooDeepError(limit: number): TransferError {
  return new TransferError(TransferErrorCode.TOO_LARGE, `That file nests deeper than ${limit} levels — too deep to import.`);
}

export function ioError(message: string): TransferError {
  return new TransferError(TransferErrorCode.IO, message);
}

/** A plain record of an error, for crossing to or from a worker. */
export interface WireError {
  code: TransferErrorCodeValue;
  message: string;
  details?: TransferErrorDetails;
}

export function toWire(err: TransferError): WireError {
  return { code: err.code, message: err.message, details: err.details };
}

/** The error again, its catalogue text looked up in the language in force here. */
export function fromWire(wire: WireError): TransferError {
  const key = wire.details?.key;
  const message = key ? t(key, wire.details?.vars) : wire.message;
  return new TransferError(wire.code, message, wire.details);
}
