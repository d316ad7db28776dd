// The one error type of failed native calls, and the code-to-catalogue-key table.

export class IpcError extends Error {
  override readonly name = 'IpcError'
  // A command error code of the host, or UNKNOWN for any other failure.
  readonly code: string
  // The text the failure came with (host or shell text), before any catalogue text replaced it.
  readonly rawMessage: string

  constructor(code: string, message: string, rawMessage: string = message) {
    super(message)
    this.code = code
    this.rawMessage = rawMessage
  }
}

export const errorMessageKeys: Readonly<Record<string, string>> = Object.freeze({
  NOT_FOUND: 'dialog.error.notFound',
  PERMISSION_DENIED: 'dialog.error.permissionDenied',
  IO_ERROR: 'dialog.error.io',
  ENCODING_ERROR: 'dialog.error.encoding',
  INVALID_ARG: 'dialog.error.invalidArg',
  CONFLICT: 'dialog.error.conflict',
  CANCELLED: 'dialog.error.cancelled',
  UNSUPPORTED: 'dialog.error.unsupported',
  INTERNAL: 'dialog.error.internal',
  UNKNOWN: 'dialog.error.unknown',
})

// Turns any thrown value into an IpcError: an IpcError passes unchanged; an object with a
// `code` keeps it (UNKNOWN when null or missing) and its message; anything else is UNKNOWN.
export function toIpcError(value: unknown): IpcError {
  if (value instanceof IpcError) return value
  if (typeof value === 'object' && value !== null && 'code' in value) {
    const { code, message } = value as { code: unknown; message?: unknown }
    const text = message === undefined || message === null ? String(value) : String(message)
    return new IpcError(code === undefined || code === null ? 'UNKNOWN' : String(code), text)
  }
  return new IpcError('UNKNOWN', String(value))
}
