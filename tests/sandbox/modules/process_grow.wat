  (func (export "tmb_process") (param $n i32)
    (f32.store (i32.const @BUF_L@) (f32.convert_i32_s (memory.grow (i32.const 4096))))
    (f32.store (i32.const @BUF_R@) (f32.convert_i32_s (memory.grow (i32.const 1)))))
