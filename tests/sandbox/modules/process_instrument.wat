  (func (export "tmb_process") (param $n i32) (local $i i32)
    (block $done (loop $next
      (br_if $done (i32.ge_u (local.get $i) (local.get $n)))
      (f32.store (i32.add (i32.const @BUF_L@) (i32.shl (local.get $i) (i32.const 2))) (global.get $level))
      (f32.store (i32.add (i32.const @BUF_R@) (i32.shl (local.get $i) (i32.const 2))) (global.get $midis))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br $next))))
