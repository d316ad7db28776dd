// The transport to the host. The host injects `window.__tvBridge` into the top frame of the
// page origin; `post` sends one request text, with any large strings beside it, and resolves
// with the host's reply: its text, or [text, string...] when large strings come beside it.
// Strings beside a text are named, in order, by its "detached" list: neither side writes or
// reads them as JSON, which for a document of megabytes is most of the cost of a round trip.
// Events and channel messages come back through `window.__tvShell`, which the host calls
// by evaluating script in the page.
import { bytesToBase64 } from '@/lib/base64'

export interface HostBridge {
  post(text: string, strings?: string[]): Promise<unknown>
  // The key the preview frames' script signs its messages with.
  frameKey?: string
}

export interface ShellReceiver {
  emit(event: string, payload: unknown): void
  channel(id: number, message: unknown): void
}

declare global {
  interface Window {
    __tvBridge?: HostBridge
    __tvShell?: ShellReceiver
  }
}

// Answer envelope of the host: the error keeps its form (command error object or text).
type Envelope = ({ ok: true; value: unknown } | { ok: false; error: unknown }) & { detached?: string[] }

// Arguments from this length on go beside the request text.
export const DETACHED_STRING_MIN = 64 * 1024

// Takes the large string arguments and every Uint8Array argument out of `args`: the rest, and
// the names and strings taken. A Uint8Array goes as its Base64 text, its name also listed in
// `bytes`; the host takes it where a JSON array of byte values is expected, an array whose text
// costs many times what the Base64 text does.
export function detachStrings(args: unknown): { rest: unknown; names: string[]; strings: string[]; bytes: string[] } {
  const names: string[] = []
  const strings: string[] = []
  const bytes: string[] = []
  if (!args || typeof args !== 'object' || Array.isArray(args)) return { rest: args, names, strings, bytes }
  const rest: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(args)) {
    if (value instanceof Uint8Array) {
      names.push(key)
      strings.push(bytesToBase64(value))
      bytes.push(key)
    } else if (typeof value === 'string' && value.length >= DETACHED_STRING_MIN) {
      names.push(key)
      strings.push(value)
    } else {
      rest[key] = value
    }
  }
  return { rest, names, strings, bytes }
}

// Puts the strings sent beside a text back in place: "" names the value itself, any other name
// a member of it.
function attach(target: Record<string, unknown>, field: string, names: unknown, strings: unknown[]): void {
  if (!Array.isArray(names) || names.length !== strings.length || strings.some((s) => typeof s !== 'string'))
    throw new Error('the strings beside the text do not match its names')
  names.forEach((name, i) => {
    if (name === '') target[field] = strings[i]
    else (target[field] as Record<string, unknown>)[String(name)] = strings[i]
  })
}

// The request a text and the strings beside it stand for (what the host reads): bytes sent as
// Base64 become the array of byte values that they stand for.
export function requestOf(text: string, strings: string[] = []): { cmd: string; args: Record<string, unknown> } {
  const request = JSON.parse(text) as {
    cmd: string
    args: Record<string, unknown>
    detached?: string[]
    bytes?: string[]
  }
  if (request.detached !== undefined || strings.length) attach(request, 'args', request.detached, strings)
  for (const name of request.bytes ?? []) request.args[name] = Array.from(atob(String(request.args[name])), (c) => c.charCodeAt(0))
  delete request.detached
  delete request.bytes
  return request
}

// The envelope a reply stands for: its text alone, or [text, string...].
export function envelopeOf(reply: unknown): Envelope {
  const [text, ...strings] = Array.isArray(reply) ? reply : [reply]
  const envelope = JSON.parse(String(text)) as Envelope
  if (envelope.detached !== undefined || strings.length) attach(envelope, 'value', envelope.detached, strings)
  return envelope
}

// The key of the preview frames' messages, or null without a host.
export function previewFrameKey(): string | null {
  return window.__tvBridge?.frameKey ?? null
}

// Sends one request (commands and window operations alike name entries of the host's command
// table); resolves with its value, rejects with the host's error value.
export async function post(cmd: string, args: unknown, replacer?: (key: string, value: unknown) => unknown): Promise<unknown> {
  const bridge = window.__tvBridge
  if (!bridge) throw 'the host bridge is not available'
  const { rest, names, strings, bytes } = detachStrings(args)
  const request = !names.length
    ? { cmd, args }
    : bytes.length
      ? { cmd, args: rest, detached: names, bytes }
      : { cmd, args: rest, detached: names }
  const text = JSON.stringify(request, replacer)
  let envelope: Envelope
  try {
    envelope = envelopeOf(await bridge.post(text, strings))
  } catch (e) {
    throw e instanceof Error ? e.message : String(e)
  }
  if (envelope.ok) return envelope.value
  throw envelope.error
}
