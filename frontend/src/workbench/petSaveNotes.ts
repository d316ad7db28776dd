// Saving tells the mascot how it went.
import { toIpcError } from '@/native'
import { usePetStore } from '@/pet/petStore'

export function notePetSaved(auto: boolean): void {
  usePetStore().notifySaved(auto)
}

export function notePetSaveFailed(error: unknown): void {
  usePetStore().notifySaveError(toIpcError(error).code === 'ENCODING_ERROR' ? 'encoding' : 'other')
}
