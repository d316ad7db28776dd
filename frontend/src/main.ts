import { createApp } from 'vue'
import { createPinia } from 'pinia'
import '@/shell'
import App from './App.vue'
import { watchDevicePixelRatio } from './bootstrap/dpr'
import { installErrorReporter } from './bootstrap/errorReporter'
import { installNativeMenuFilter } from './bootstrap/nativeMenu'
import { vTip } from './ui/tip'

watchDevicePixelRatio()
installNativeMenuFilter()
const pinia = createPinia()
const app = createApp(App).use(pinia).directive('tip', vTip)
installErrorReporter(app, pinia)
app.mount('#app')
// Read by the start-up benchmark: the bootstrap's end, and the first frame drawn after it.
performance.mark('tv:bootstrap-done')
requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('tv:first-frame')))
