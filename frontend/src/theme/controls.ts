// The main screen's theme toggle and font zoom (toolbar buttons, keys, Ctrl + wheel).
import { useI18n } from '@/i18n'
import { FONT_SIZE_DEFAULT, FONT_SIZE_MAX, FONT_SIZE_MIN, FONT_SIZE_STEP } from '@/lib/appSettings'
import { useSettingsStore } from '@/stores/settings'
import { useToastsStore } from '@/stores/toasts'

// Switches to the explicit opposite of the effective mode ("system" included).
export function toggleTheme(): void {
  const store = useSettingsStore()
  store.update({ themeMode: store.isDark ? 'light' : 'dark' })
}

// The size plus `delta`, kept within 12 to 24 px and on the 0.5 px grid; returns the new size.
export function stepFontSize(delta: number): number {
  const store = useSettingsStore()
  const limited = Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, store.fontSize + delta))
  const size = Math.round(limited / FONT_SIZE_STEP) * FONT_SIZE_STEP
  store.update({ fontSize: size })
  return size
}

export function showFontSizeToast(size: number): void {
  const { t } = useI18n()
  useToastsStore().showToast(t('toolbar.fontZoomTip', { n: String(size) }), 'info', 'font-size')
}

export function resetFontSize(): void {
  useSettingsStore().update({ fontSize: FONT_SIZE_DEFAULT })
  showFontSizeToast(FONT_SIZE_DEFAULT)
}

// Ctrl (or Cmd) + wheel steps the font size instead of zooming the page.
export function onZoomWheel(event: WheelEvent): void {
  if (!event.ctrlKey && !event.metaKey) return
  event.preventDefault()
  showFontSizeToast(stepFontSize(event.deltaY < 0 ? FONT_SIZE_STEP : -FONT_SIZE_STEP))
}

// Listens in the capture phase and not passively, so the page zoom can be stopped; returns the removal.
export function installZoomWheel(target: Window = window): () => void {
  target.addEventListener('wheel', onZoomWheel, { capture: true, passive: false })
  return () => target.removeEventListener('wheel', onZoomWheel, { capture: true })
}
