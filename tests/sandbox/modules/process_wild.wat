  (func (export "tmb_process") (param $n i32) (local $i i32)
    (block $done (loop $next
      (br_if $done (i32.ge_u (local.get $i) (local.get $n)))
      (f32.store (i32.add (i32.const @BUF_L@) (i32.shl (local.get $i) (i32.const 2))) (f32.const nan))
      (f32.store (i32.add (i32.const @BUF_R@) (i32.shl (local.get $i) (i32.const 2)))
                 (select (f32.const 12.5) (f32.const -9) (i32.eqz (i32.and (local.get $i) (i32.const 1)))))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br $next))))
