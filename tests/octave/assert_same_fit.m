function assert_same_fit(a, b, what)
  % Two fits alike in every field, floating-point fields to the bit.
  fields = fieldnames(a);
  assert(isequal(fields, fieldnames(b)), '%s: fields differ', what);
  for k = 1:numel(fields)
    x = a.(fields{k});
    y = b.(fields{k});
    if (isstruct(x))
      assert_same_fit(x, y, [what '.' fields{k}]);
    elseif (isfloat(x))
      assert_bits(x, y, [what '.' fields{k}]);
    else
      assert(isequal(x, y), '%s.%s differs', what, fields{k});
    end
  end
end
