export { callNative } from './callNative'
export { IpcError, errorMessageKeys, toIpcError } from './ipcError'
export * from './commands'
export type * from './types'
