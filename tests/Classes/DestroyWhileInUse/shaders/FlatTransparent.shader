// The material's colour, drawn with the transparent queue (after the opaque image filters).
Shader "Flat Transparent" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
}
SubShader {
	Tags { "Queue"="Transparent" }
	Pass {
		Lighting Off
		Blend SrcAlpha OneMinusSrcAlpha
		Color [_Color]
	}
}
}
