// Whether a click on a dialog's mask closes it: the setting at the moment of the click.
import { useSettingsStore } from '@/stores/settings'

export function useMaskClose() {
  const settings = useSettingsStore()
  return { maskCloses: (): boolean => settings.settings.dialogCloseOnMask }
}
