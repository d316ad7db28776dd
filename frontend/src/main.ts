import { createApp } from 'vue'
import { createPinia } from 'pinia'
import '@/shell'
import App from './App.vue'
import { watchDevicePixelRatio } from './bootstrap/dpr'

watchDevicePixelRatio()
createApp(App).use(createPinia()).mount('#app')
// Read by the start-up benchmark.
performance.mark('tv:bootstrap-done')
