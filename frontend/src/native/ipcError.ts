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

// The kind prefixes the host puts before its own sentence ("invalid argument: 名称含非法字符: a:b").
const HOST_PREFIX = /^(path not found|permission denied|io error|encoding error|invalid argument|name conflict|unsupported operation|internal error):\s*/i

// The host's own sentence without its English kind prefix, for places that show what exactly
// failed; the catalogue text of the code when the host said nothing more.
export function hostSentence(value: unknown): string {
  const error = toIpcError(value)
  const sentence = error.rawMessage.replace(HOST_PREFIX, '').trim()
  return sentence || error.message
}
