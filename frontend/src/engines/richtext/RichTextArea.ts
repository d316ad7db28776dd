// The rich-text editor's editing area: the library's editor made in a box of the component, which
// raises when it is made and when it changes. The library's own Vue component builds the whole
// document's HTML at every change, selection moves included, for a v-model the engine does not
// use; the engine builds it itself, once per edit.
import { createEditor, type IDomEditor, type IEditorConfig } from '@wangeditor/editor'
import { defineComponent, h, onMounted, ref, type PropType } from 'vue'

export default defineComponent({
  name: 'TvRichTextArea',
  props: {
    mode: { type: String, default: 'default' },
    defaultHtml: { type: String, default: '' },
    defaultConfig: { type: Object as PropType<Partial<IEditorConfig>>, default: () => ({}) },
  },
  emits: { onCreated: (_editor: IDomEditor) => true, onChange: (_editor: IDomEditor) => true },
  setup(props, { emit }) {
    const box = ref<HTMLElement>()
    onMounted(() => {
      if (!box.value) return
      createEditor({
        selector: box.value,
        mode: props.mode,
        html: props.defaultHtml,
        config: {
          ...props.defaultConfig,
          onCreated: (editor) => emit('onCreated', editor),
          onChange: (editor) => emit('onChange', editor),
        },
      })
    })
    return () => h('div', { ref: box, style: { height: '100%' } })
  },
})
