import { createApp } from 'vue'
import { createPinia } from 'pinia'
import '@/shell'
import App from './App.vue'
import { watchDevicePixelRatio } from './bootstrap/dpr'
import { installNativeMenuFilter } from './bootstrap/nativeMenu'
import { vTip } from './ui/tip'

watchDevicePixelRatio()
installNativeMenuFilter()
createApp(App).use(createPinia()).directive('tip', vTip).mount('#app')
// Read by the start-up benchmark: the bootstrap's end, and the first frame drawn after it.
performance.mark('tv:bootstrap-done')
requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('tv:first-frame')))
