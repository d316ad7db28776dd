import { lookupForError } from '@/i18n'
import { invoke } from '@/shell'
import { noteHostWrite } from './hostWrites'
import { errorMessageKeys, IpcError, toIpcError } from './ipcError'

// The one way the page calls a host command. A failure rejects with an IpcError whose
// message is the catalogue text of its code when the catalogue can give one.
export async function callNative<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  let value: T
  try {
    value = await invoke<T>(command, args)
  } catch (e) {
    const error = toIpcError(e)
    const key = Object.hasOwn(errorMessageKeys, error.code) ? errorMessageKeys[error.code] : undefined
    if (!key) throw error
    const text = lookupForError(key)
    if (text === null) throw error
    throw new IpcError(error.code, text, error.rawMessage)
  }
  noteHostWrite(command, value)
  return value
}
