import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import { vTip } from './ui/tip'

createApp(App).use(createPinia()).directive('tip', vTip).mount('#app')
