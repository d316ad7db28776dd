import { lookupForError } from '@/i18n'
import type { HostAnswer, HostCallArgs, HostCommandName } from '@/lib/hostCommands'
import { callHost } from '@/shell'
import { noteHostWrite } from './hostWrites'
import { errorMessageKeys, IpcError, toIpcError } from './ipcError'

// The one way the page calls a host command. A failure rejects with an IpcError whose
// message is the catalogue text of its code when the catalogue can give one.
export async function callNative<K extends HostCommandName>(command: K, ...args: HostCallArgs<K>): Promise<HostAnswer<K>> {
  let value: HostAnswer<K>
  try {
    value = await callHost(command, ...args)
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
